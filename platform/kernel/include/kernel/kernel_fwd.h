// Kernel stand-in: the entities, geometry and value types the modelling
// interface names, declared so that headers can refer to them. Their full
// definitions live in the headers that build each family.
#pragma once

class ENTITY;
class ENTITY_LIST;
class BODY;
class LUMP;
class SHELL;
class WIRE;
class FACE;
class LOOP;
class COEDGE;
class EDGE;
class VERTEX;
class APOINT;
class CURVE;
class INTCURVE;
class SURFACE;
class SPLINE;
class ATTRIB_GEN_NAME;
class ATTRIB_GEN_INTEGER;

class curve;
class intcurve;
class pcurve;
class surface;
class spline;

class position;
class vector;
class unit_vector;
class par_pos;
class par_vec;
class interval;
class transf;
class box;

class outcome;
class error_info;

struct bs2_curve_def;
struct bs3_curve_def;
struct bs3_surf_def;
/// Handles of the kernel's B-spline curves and surfaces.
using bs2_curve = bs2_curve_def*;
using bs3_curve = bs3_curve_def*;
using bs3_surface = bs3_surf_def*;
