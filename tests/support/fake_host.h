#pragma once
// A host for screens drawn on a bare state: it records what they ask of the client, and the
// settings' choices are its own.
#include <string>
#include <utility>
#include <vector>

#include "game/own_state.h"
#include "ui/screen.h"

namespace test {

class FakeHost : public ScreenHost {
  public:
    void DrawLand(const plat::gui::Rect&, float minSize) override { landDots.push_back(minSize); }
    void SetCourse(float x, float y, const std::string& port) override {
        calls.push_back("курс " + port + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void CancelCourse() override { calls.emplace_back("отмена"); }
    Choices Chosen() const override { return choices; }
    void ChooseView(int view) override {
        choices.view = view;
        calls.push_back("вид " + std::to_string(view));
    }
    void ChooseVolume(float volume) override { choices.volume = volume; }
    void ChooseMinimap(bool shown) override {
        choices.minimap = shown;
        calls.push_back(shown ? "миникарта вкл" : "миникарта выкл");
    }
    void RingBell() override { calls.emplace_back("колокол"); }
    void ToggleUncapped() override { calls.emplace_back("кадры"); }
    void SignOut() override { calls.emplace_back("выход"); }
    void RestartTutorial() override { calls.emplace_back("обучение"); }

    void Trade(int good, int qty) override { trades.push_back({good, qty}); }
    void SetPaintDraft(const std::string& livery) override {
        drafts.push_back(livery);
        if (own) own->paintDraft = livery;
    }

    Choices choices;
    std::vector<std::pair<int, int>> trades;  // good, quantity
    std::vector<std::string> drafts;          // the liveries the dyeworks set, in order
    OwnState* own = nullptr;                  // given: the drafts land in its paintDraft
    std::vector<std::string> calls;
    std::vector<float> landDots;
};

}  // namespace test
