#pragma once
// The forward renderer: draws the active scene with the main camera into the current GL framebuffer.
// Only the back end calls it; game code works with scene objects, meshes, materials and cameras.

#include <cstdint>

namespace plat::render {

bool Init();      // after the GL 3.3 core context exists; false (logged) when shaders fail
void Shutdown();  // before the context goes
// Clears to the sky colour and draws every active mesh renderer of the active scene into the bound
// framebuffer of that size. aspect > 0: the projection's width over height (that of the window when
// the scene is drawn smaller and stretched over it), else the size's own.
void DrawScene(int framebufferWidth, int framebufferHeight, float aspect = 0);
// Draw calls (glDrawElements and glDrawElementsInstanced) of the last DrawScene and their triangles
// (an instanced call's times its instances); 0 before the first and without GL.
int LastDrawCalls();
int64_t LastTriangles();

}  // namespace plat::render
