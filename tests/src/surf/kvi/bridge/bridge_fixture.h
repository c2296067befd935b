// Test support of the bridge's converters and box callback: the engine
// started once on a worker as the bridge starts it (its built-in shaders
// registered), the module attached for its string resources, the scene
// API's messages logged, and read-back helpers for the elements a
// conversion leaves in the scene.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "kvcontrolvertex.h"
#include "kvsurface.h"
#include "kvztcommon.h"
#include "scene/scngeom.h"

namespace bridgetest {

/// A message that reached the scene API's callbacks: 'e' or 'w'.
struct ApiMessage {
  char kind;
  int number;
  std::string text;
};

/// The contents of a face object as the engine stores it.
struct ObjectContents {
  SceneObject object{};
  std::vector<ztFace> faces;
  std::vector<SceneSurface> surfaces;
  std::vector<SceneCurve> curves;
  std::vector<double> surface_scalars;
  std::vector<double> curve_scalars;
  std::vector<SceneBasis> bases;
};

/// One control point as the engine stores it: x, y, z (or u, v) and weight.
struct StoredPoint {
  double x = 0, y = 0, z = 0, w = 1;
};

/// The knots (u then v) and control points of a stored surface.
std::vector<double> SurfaceParams(const ObjectContents& c, const SceneSurface& s);
std::vector<StoredPoint> SurfacePoints(const ObjectContents& c, const SceneSurface& s);
/// The knots and control points of a stored curve.
std::vector<double> CurveParams(const ObjectContents& c, const SceneCurve& curve);
std::vector<StoredPoint> CurvePoints(const ObjectContents& c, const SceneCurve& curve);

/// A 4 x 4 bicubic control-vertex surface on [0, span] x [0, span_v] (span_v
/// 0: [0, span]^2) with control points (scale i + dx, scale j, z(i, j)),
/// owned by the caller.
KvSurface* MakeBicubic(double dx = 0.0, double (*z)(int, int) = nullptr, double scale = 1.0, double span = 1.0,
                       double span_v = 0.0);
/// A control-vertex surface over nu x nv points (i, j, 0) with orders and
/// clamped uniform knots, owned by the caller.
KvSurface* MakeNet(int nu, int nv, int order_u, int order_v);

/// An address printed as the bridge names elements.
std::string id(const void* p);

class BridgeTest : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Runs body on the engine's worker.
  static void OnEngine(const std::function<void()>& body) { RunOnEngine(body); }
  /// Messages logged since the test began.
  static std::vector<ApiMessage>& messages();
  /// Fails for every message logged so far.
  static void ExpectNoMessages();
  /// The tag of element `name` (0 when none).
  static Tag lookup(const std::string& name);
  /// The contents of the face object named `name`.
  static ObjectContents contents(const std::string& name);
  /// A copy of material `name`'s record.
  static SceneMaterial material(const std::string& name);
  /// The parameter block of function call `tag`.
  static std::vector<unsigned char> block(Tag call);
  /// The float at byte `offset` of a parameter block (0 past its end).
  template <class T>
  static T at(const std::vector<unsigned char>& b, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= b.size()) std::memcpy(&value, b.data() + offset, sizeof value);
    return value;
  }
};

}  // namespace bridgetest
