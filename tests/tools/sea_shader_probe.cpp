// Runs the sea's vertex shader on the GPU (transform feedback, nothing drawn) over a spread of points,
// wind angles and wave times, and compares what it computes with the game side's Wave functions:
// the raised height with Wave::Height, and the slope the fragment stage builds from the interpolated
// phases and amplitudes with Wave::Slope. Prints the largest differences; exit 1 when a check fails
// to run, 0 otherwise (the test judges the numbers).
//
//   sea_shader_probe VERTEX_SHADER_FILE
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/sea/sea_mesh.h"
#include "world/sea/wave.h"

namespace {

// Returns 0 when compilation fails, after printing the driver's log. No real shader object has the
// name 0, so main can test both results with a plain !vs || !fs.
GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "compile: %s\n", log);
        return 0;
    }
    return s;
}

// For failed SDL calls alone, since it prints SDL_GetError. The returned 1 is the exit code, so
// main can write return Fail(...).
int Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sea_shader_probe VERTEX_SHADER_FILE\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string vertexSource = ss.str();
    // The stream itself is not tested: a file that cannot be opened inserts nothing into ss, so a
    // missing file and an empty one both end here.
    if (vertexSource.empty()) {
        std::fprintf(stderr, "no shader at %s\n", argv[1]);
        return 1;
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both. Version 3.3 core matches the #version 330 core of the fragment shader below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return Fail("SDL_CreateWindow");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return Fail("SDL_GL_CreateContext");

    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
    // A stand-alone fragment stage that only completes the program. Rasterising is switched off
    // below, so it never runs.
    const GLuint fs =
        Compile(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1); }\n");
    if (!vs || !fs) return 1;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // The attribute location and the list of captured outputs take effect at link time, so both
    // calls must come before glLinkProgram.
    glBindAttribLocation(program, 0, "a_Position");
    // The order here fixes the layout of each captured record: floats 0..2 are v_WorldPos, 3..6
    // v_Phase and 7..10 v_Slope. The indices in the comparison loop depend on it.
    const char* captured[] = {"v_WorldPos", "v_Phase", "v_Slope"};
    glTransformFeedbackVaryings(program, 3, captured, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "link: %s\n", log);
        return 1;
    }
    glUseProgram(program);

    // Grid points as the sea object holds them (object space), placed by a model matrix like the
    // anchored sea object: near the camera, so no shading fade applies.
    std::vector<glm::vec3> local;
    // 25 × 25 = 625 points, x from -44.4 to 44.4 and z from -34.8 to 34.8, all at y 0.
    for (int i = -12; i <= 12; ++i)
        for (int k = -12; k <= 12; ++k) local.push_back({k * 3.7f, 0, i * 2.9f});
    const size_t n = local.size();
    GLuint vao = 0, vbo = 0, tfo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(glm::vec3)), local.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    constexpr int kFloats = 3 + 4 + 4;
    glGenBuffers(1, &tfo);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, tfo);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(n * kFloats * sizeof(float)), nullptr,
                 GL_STREAM_READ);
    // Interleaved capture writes to indexed binding 0. The call also sets the plain binding point,
    // which glGetBufferSubData reads from later.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, tfo);
    glEnable(GL_RASTERIZER_DISCARD);

    const glm::mat4 identity(1);
    // The clip position is not captured and nothing is rasterised, so identity view and projection
    // are enough.
    glUniformMatrix4fv(glGetUniformLocation(program, "u_View"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(glGetUniformLocation(program, "u_Proj"), 1, GL_FALSE, glm::value_ptr(identity));

    double maxHeight = 0, maxSlope = 0, maxWave = 0;
    int cases = 0;
    struct Case {
        float wind, time, ax, az;
    };
    // Anchors across the world (scene x 0..17500, z -17500..0) and clocks up to about a day.
    const Case table[] = {{0.0f, 0.0f, 0, 0},
                          {0.7f, 12.5f, 4200, -4200},
                          {-2.3f, 733.25f, 9100, -300},
                          {3.1f, 5400.0f, 17000, -17000},
                          {1.2f, 86000.0f, 12500, -6100}};
    for (const Case& c : table) {
        std::array<Wave::Part, Wave::Count> parts{};
        Wave::Build(parts, c.wind);
        // Both sides must work from the same parts. Pack is given only an index, so the shared
        // SeaMesh::Parts is set before the uniforms are filled, while the Wave calls below take
        // the local array.
        SeaMesh::Parts = parts;
        // Part i goes to names[i], so Wave::Count must not exceed these four names, nor the four
        // components of v_Phase and v_Slope.
        const char* names[] = {"_WaveA", "_WaveB", "_WaveC", "_WaveD"};
        for (int i = 0; i < Wave::Count; ++i)
            glUniform4fv(glGetUniformLocation(program, names[i]), 1, glm::value_ptr(SeaMesh::Pack(i)));
        glUniform1f(glGetUniformLocation(program, "_WaveTime"), c.time);
        const glm::mat4 model = glm::translate(glm::mat4(1), glm::vec3(c.ax, 0, c.az));
        glUniformMatrix4fv(glGetUniformLocation(program, "u_Model"), 1, GL_FALSE, glm::value_ptr(model));
        const glm::vec3 camera(c.ax, 14, c.az);
        glUniform3fv(glGetUniformLocation(program, "u_CameraPos"), 1, glm::value_ptr(camera));

        // Points give one output record per input vertex in the same order, so record v belongs to
        // local[v]. Each begin writes from the start of the buffer again, replacing the previous
        // case.
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
        glEndTransformFeedback();
        std::vector<float> out(n * kFloats);
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0,
                           static_cast<GLsizeiptr>(out.size() * sizeof(float)), out.data());
        for (size_t v = 0; v < n; ++v) {
            const float* o = &out[v * kFloats];
            // The model matrix only translates, so adding the anchor gives the world position the
            // shader works with.
            const float x = local[v].x + c.ax, z = local[v].z + c.az;
            const float h = Wave::Height(parts, x, z, c.time);
            // o[1] is the y of v_WorldPos. The grid and the anchor both have y 0, so it is the
            // raised height alone.
            maxHeight = std::max(maxHeight, std::abs(static_cast<double>(o[1] - h)));
            maxWave = std::max(maxWave, std::abs(static_cast<double>(h)));
            float sx = 0, sz = 0;
            for (int i = 0; i < Wave::Count; ++i) {
                // Each part adds amplitude × cos(phase) along its own direction; the direction's
                // dy is the scene's z.
                const float s = o[7 + i] * std::cos(o[3 + i]);
                sx += s * parts[static_cast<size_t>(i)].dx;
                sz += s * parts[static_cast<size_t>(i)].dy;
            }
            float dx = 0, dz = 0;
            Wave::Slope(parts, x, z, c.time, dx, dz);
            // The x and z differences are judged separately, not as the length of a vector.
            maxSlope = std::max(
                {maxSlope, std::abs(static_cast<double>(sx - dx)), std::abs(static_cast<double>(sz - dz))});
            // Counts compared points, not table rows: 5 × 625 = 3125 for a full run.
            ++cases;
        }
    }
    std::printf("points %d\nlargest wave %.6f\nheight error %.6f\nslope error %.6f\n", cases, maxWave,
                maxHeight, maxSlope);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
