// A window state driven by the automation script as a user would drive it (page, click,
// tick, run-to-end), on the headless form's virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_values.h"

#include "automation/script_runner.h"
#include "form/recording_platform.h"
#include "window/form_preview.h"

namespace voltaris {

class ScriptedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.FormCreate();
    RestoreLayoutValues(f());  // the layout's inputs, whatever session the workspace restored
  }
  FormModel& f() { return form_.Form(); }
  const std::vector<std::string>& Lines(const char* memo) { return f().Get(memo).Lines(); }
  int Run(const std::string& script) { return runner_.RunText(script); }

  RecordingPlatform platform_;
  TFormPreview form_{platform_};
  HeadlessHost host_{form_, platform_};
  ScriptRunner runner_{form_, platform_, host_};
};

}  // namespace voltaris
