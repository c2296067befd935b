// Kernel surfaces handed to Open CASCADE's intersectors.
#include <Geom_Plane.hxx>
#include <gp_Ax3.hxx>

#include "kernel/spline.h"
#include "kernel_geom.h"
#include "kernel_surface.h"

namespace kernel_detail {
Handle(Geom_Surface) surface_handle(surface const& s) {
  if (is_spline(&s)) {
    bs3_surface b = static_cast<spline const&>(s).sur();
    if (!b) return {};
    return Handle(Geom_Surface)(&kernel_geom::geometry(b));
  }
  // A plane: root + u·U + v·V, so that the plane's own axes keep u and v.
  position root;
  vector du, dv;
  s.eval(par_pos(0, 0), root, &du, &dv);
  const gp_Ax3 axes(kernel_geom::to_gp(root), gp_Dir(kernel_geom::to_gp_vec(du * dv)),
                    gp_Dir(kernel_geom::to_gp_vec(du)));
  return new Geom_Plane(axes);
}
}  // namespace kernel_detail
