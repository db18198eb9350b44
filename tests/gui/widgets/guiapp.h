// SPDX-License-Identifier: GPL-3.0-or-later
// One QGuiApplication for a GUI test program, on the offscreen platform unless the run picks another.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

class GuiAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[32] = "quorvix-gui-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
