/*
 * Takes the place of the window for a send session and keeps a log a test can compare afterwards.
 * Commands go as short strings into one list, which preserves their order across methods, while
 * the texts and notices they carry go into separate lists. Questions are answered at once from a
 * preset flag and are left out of the command list.
 */
#pragma once
// A send view for tests of the window's sessions.

#include <chrono>
#include <string>
#include <vector>

#include "appcore/SendSession.h"

namespace appcoretest {

// Draws nothing: writes down what the session asked for, in order.
class RecordingView : public app::SendView {
  public:
    std::vector<std::string> calls;
    std::vector<app::Notice> notices;
    std::vector<std::string> questions;
    std::vector<app::ProgressText> shown;
    std::vector<bool> defaults;  ///< true where Yes was the default button
    // Set this before the session asks; the same reply is given to each question until it is
    // changed.
    bool answer = true;
    bool progressOpen = false;

    void SetSendControlsEnabled(bool enabled) override {
        calls.push_back(enabled ? "enable" : "disable");
    }
    void StartProgressDelay(std::chrono::milliseconds delay) override {
        calls.push_back("delay " + std::to_string(delay.count()));
    }
    void StopProgressDelay() override { calls.push_back("stop delay"); }
    void ShowProgress(const app::ProgressText& text) override {
        shown.push_back(text);
        // Only the step from hidden to open is logged as a call; later updates add to the shown
        // texts alone.
        if (!progressOpen) {
            calls.push_back("open progress");
        }
        progressOpen = true;
    }
    void HideProgress() override {
        calls.push_back("hide progress");
        progressOpen = false;
    }
    bool Ask(const std::string& question, bool defaultYes) override {
        questions.push_back(question);
        defaults.push_back(defaultYes);
        return answer;
    }
    void ShowNotice(const app::Notice& notice) override {
        calls.push_back("notice");
        notices.push_back(notice);
    }
    void CloseWindow() override { calls.push_back("close"); }
};

}  // namespace appcoretest
