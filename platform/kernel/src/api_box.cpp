// Boxes of entities.
#include <BndLib_Add3dCurve.hxx>
#include <GeomAdaptor_Curve.hxx>

#include "kernel/api_topology.h"
#include "kernel/bs3_surface.h"
#include "kernel/curve.h"
#include "kernel/spline.h"
#include "kernel_api.h"
#include "kernel_box.h"
#include "kernel_curve.h"
#include "kernel_geom.h"
#include "kernel_walk.h"

namespace {
// A spline face's surface adds its control net's box.
void add_surface_to_box(ENTITY* e, Bnd_Box& b) {
  auto* s = dynamic_cast<SURFACE*>(e);
  if (!s || !is_spline(&s->equation())) return;
  bs3_surface sur = static_cast<spline const&>(s->equation()).sur();
  if (!sur) return;
  const box net = bs3_surface_box(sur);
  if (net.unset()) return;
  // A B-spline surface with positive weights lies within the hull of its control points, so these
  // two corners cover it; the box may reach past the face's loops.
  b.Add(kernel_geom::to_gp(net.low()));
  b.Add(kernel_geom::to_gp(net.high()));
}
}  // namespace

namespace kernel_detail {
void add_to_box(ENTITY* e, Bnd_Box& b) {
  for (ENTITY* below : entities_below(e)) {
    if (auto* point = dynamic_cast<APOINT*>(below)) b.Add(kernel_geom::to_gp(point->coords()));
    add_surface_to_box(below, b);
    auto* edge = dynamic_cast<EDGE*>(below);
    if (!edge || !edge->geometry()) continue;
    const interval range = edge->param_range();
    // An edge without a usable range adds nothing here; its end points count when the walk reaches
    // them as APOINTs.
    if (range.unset() || range.empty()) continue;
    curve const& c = edge->geometry()->equation();
    const double s0 = c.basis_param(range.start_pt()), s1 = c.basis_param(range.end_pt());
    // The basis curve may run against c, and the adaptor needs its first parameter below its last:
    // ends at 5 and 2 become the range 2 to 5.
    GeomAdaptor_Curve adaptor(kernel_geom::basis_handle(c), std::min(s0, s1), std::max(s0, s1));
    BndLib_Add3dCurve::AddOptimal(adaptor, adaptor.FirstParameter(), adaptor.LastParameter(), 0.0, b);
  }
}
}  // namespace kernel_detail

outcome api_get_entity_box(ENTITY_LIST const& list, WCS* wcs, position& min_pt, position& max_pt) {
  return kernel_detail::api_call("api_get_entity_box", [&] {
    if (wcs || list.count() == 0) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
    Bnd_Box b;
    for (int i = 0; i < list.count(); ++i) kernel_detail::add_to_box(list[i], b);
    // Nothing in the list had a point, curve or spline net to add, and Get would throw on a void
    // box. The outputs are written after this check, so on failure they keep their values.
    if (b.IsVoid()) kernel_geom::raise(KERNEL_BAD_ARGUMENT);
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    min_pt = position(x0, y0, z0);
    max_pt = position(x1, y1, z1);
  });
}
