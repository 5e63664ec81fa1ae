// The floor the client's frame is measured against (bench/frame-cost): the same SDL2 window with the
// same OpenGL 3.3 core context, cleared and swapped, nothing else.
//
// It copies what the client's back end asks for (attributes, title, flags, 1280x800, swap interval 0
// since the client turns vertical sync off) and the client's frame-rate policy: 60 frames a second
// without vertical sync, the wait taken after every frame but the last, on a grid of 1/60 s that
// restarts when a frame falls more than a period behind. The wait here is an absolute-deadline sleep
// (clock_nanosleep, TIMER_ABSTIME), the cheapest correct way to hold that rate.
//
//   kordavea_bare_window [--frames N] [--size WxH] [--fps R]
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Args {
    long frames = -1;  // -1: until the window is closed
    int width = 1280, height = 800;
    double fps = 60;
};

bool ParseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        char* end = nullptr;
        if (std::strcmp(arg, "--frames") == 0 && v) {
            a.frames = std::strtol(v, &end, 10);
            if (*end || a.frames < 0) return false;
        } else if (std::strcmp(arg, "--size") == 0 && v) {
            if (std::sscanf(v, "%dx%d", &a.width, &a.height) != 2 || a.width <= 0 || a.height <= 0)
                return false;
        } else if (std::strcmp(arg, "--fps") == 0 && v) {
            a.fps = std::strtod(v, &end);  // <= 0: unlimited
            if (*end) return false;
        } else {
            return false;
        }
        ++i;
    }
    return true;
}

timespec Add(timespec t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

long NsBetween(const timespec& a, const timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec);
}

// The client's pacer, with a sleep to the deadline in place of its sleep-then-spin.
struct Pacer {
    bool started = false;
    timespec deadline{};

    void Wait(double rate) {
        if (!(rate > 0)) return;
        const long period = static_cast<long>(1e9 / rate);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        deadline = started ? Add(deadline, period) : Add(now, period);
        started = true;
        if (!Before(now, deadline)) {
            if (NsBetween(deadline, now) > period) deadline = now;  // far behind: a new grid from here
            return;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, args)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--size WxH] [--fps R]\n", argv[0]);
        return 2;
    }
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no display: %s\n", SDL_GetError());
        return 2;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    SDL_Window* window =
        SDL_CreateWindow("Кордавея", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, args.width, args.height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 2;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "no OpenGL 3.3 core context: %s\n", SDL_GetError());
        return 2;
    }
    SDL_GL_MakeCurrent(window, context);
    if (epoxy_gl_version() < 33) {
        std::fprintf(stderr, "OpenGL %d.%d, 3.3 needed\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return 2;
    }
    SDL_GL_SetSwapInterval(0);
    SDL_StartTextInput();

    Pacer pacer;
    bool quit = false;
    for (long frame = 0; !quit && (args.frames < 0 || frame < args.frames);) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        if (quit) break;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        ++frame;
        if (args.frames >= 0 && frame >= args.frames) break;
        pacer.Wait(args.fps);
    }

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return 0;
}
