#pragma once
// The two back ends behind the engine loop: the real one (SDL2 window, OpenGL 3.3, Dear ImGui's SDL2
// and OpenGL3 back ends) and the headless one (no window, no GL, no audio device; the GUI still runs).
// Only engine.cpp and the back-end files include this.
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/input.h"

namespace plat {

struct FrameEvents {
    bool quit = false;
    bool focusGained = false;
    bool focusLost = false;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Window, GL context, ImGui context and its platform back end. false with a Russian error text.
    virtual bool Init(const Options& o, std::string& error) = 0;
    // Fills the input snapshot for this frame (after InputState::NewFrame) and the screen size.
    virtual void PollEvents(InputState& in, FrameEvents& ev) = 0;
    virtual void BeginGui() = 0;  // ImGui new frame
    virtual void EndGui() = 0;    // ImGui render (draw data ready)
    virtual void Render() = 0;    // the scene, then the GUI draw data
    virtual void Present() = 0;   // swap buffers, honouring Time::VSync
    virtual bool SaveScreenshot(const std::string& pngPath,
                                std::string& error) = 0;  // the last rendered frame
    // The frame being drawn will be saved (a back end that reads pixels back keeps this one).
    virtual void CaptureThisFrame() {}
    // After an input script wrote this frame's input (detail::Scripted): with --touch the scripted
    // left button is the finger, as the mouse's is.
    virtual void AfterScript(InputState&) {}
    virtual void Shutdown() = 0;
    // The process ends next: the window, GL context and display are closed, but what would only be
    // freed (GPU copies, the GUI's context) is left to the exit.
    virtual void CloseForExit() { Shutdown(); }
    virtual bool HasGpu() const = 0;
    // The swap interval the driver reports after the last change: vertical sync is really on.
    virtual bool VSyncActive() const = 0;
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();

}  // namespace plat
