// Scripted outcomes and call counts of the geometric patch tests.
#pragma once

#include "gap/gapis.h"

struct RowTestScript {
  int distance_met = 1, angle_met = 1, corners_met = 1, diagonal_met = 1;
  bool length_met[2] = {true, true};
  int distance_calls = 0, angle_calls = 0, length_calls = 0, corner_calls = 0, diagonal_calls = 0;
  const PatchNet* angle_net = nullptr;
  double cosine = 0.0;
  const double* corner_cosine = nullptr;
  int buffers = 0;  ///< net buffers open
  int buffers_opened = 0;
};

/// The script of the running test; reset it in each test's set-up.
extern RowTestScript row_script;
