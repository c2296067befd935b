// Host geometry library: every header.
#pragma once

#include "pzge/arcs.h"
#include "pzge/array.h"
#include "pzge/boundary.h"
#include "pzge/curve.h"
#include "pzge/curves2d.h"
#include "pzge/dbheap.h"
#include "pzge/entity.h"
#include "pzge/knots.h"
#include "pzge/linear.h"
#include "pzge/matrix3d.h"
#include "pzge/nurbcurve.h"
#include "pzge/point2d.h"
#include "pzge/point3d.h"
#include "pzge/surfaces.h"
#include "pzge/tol.h"
#include "pzge/vector3d.h"
