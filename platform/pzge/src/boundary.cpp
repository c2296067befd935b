#include "pzge/boundary.h"

#include <algorithm>
#include <utility>

#include "pzge/dbheap.h"
#include "pzge/entity.h"

namespace {
template <class Entity>
Entity* copy_of(const Entity* e) {
  return e ? e->copy() : nullptr;
}

// True when one of the first `count` elements holds e already.
template <class Element, class Entity>
bool held_by(const Element* elements, std::size_t count, const Entity* e, Entity* Element::*slot) {
  return std::any_of(elements, elements + count, [&](const Element& el) { return el.*slot == e; });
}

// A database-heap array of n entries.
template <class T>
T* db_array(int n) {
  return static_cast<T*>(pzdbAlloc(sizeof(T) * static_cast<std::size_t>(n)));
}
}  // namespace

PzGeCurveBoundary::PzGeCurveBoundary(int n, PzGeEntity3d* const* modelCurves, PzGeEntity2d* const* paramCurves,
                                     const bool* modelOrientation, const bool* paramOrientation, int makeCopy) {
  elements_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    Element& e = elements_[i];
    PzGeEntity3d* model = modelCurves ? modelCurves[i] : nullptr;
    PzGeEntity2d* param = paramCurves ? paramCurves[i] : nullptr;
    // A curve given for several elements is adopted once and copied for the rest.
    const Element* earlier = elements_.data();
    e.model = makeCopy || held_by(earlier, i, model, &Element::model) ? copy_of(model) : model;
    e.param = makeCopy || held_by(earlier, i, param, &Element::param) ? copy_of(param) : param;
    e.modelOrientation = modelOrientation ? modelOrientation[i] : true;
    e.paramOrientation = paramOrientation ? paramOrientation[i] : true;
  }
}

PzGeCurveBoundary::PzGeCurveBoundary(const PzGeCurveBoundary& other) : elements_(other.elements_) {
  for (Element& e : elements_) {
    e.model = copy_of(e.model);
    e.param = copy_of(e.param);
  }
}

PzGeCurveBoundary& PzGeCurveBoundary::operator=(const PzGeCurveBoundary& other) {
  if (this != &other) {
    PzGeCurveBoundary copy(other);
    std::swap(elements_, copy.elements_);
  }
  return *this;
}

PzGeCurveBoundary::~PzGeCurveBoundary() { release(); }

void PzGeCurveBoundary::release() {
  for (Element& e : elements_) {
    delete e.model;
    delete e.param;
  }
  elements_.clear();
}

void PzGeCurveBoundary::getContour(int& n, PzGeEntity3d**& modelCurves, PzGeEntity2d**& paramCurves,
                                   bool*& modelOrientation, bool*& paramOrientation) const {
  n = num_elements();
  if (n == 0) {
    modelCurves = nullptr;
    paramCurves = nullptr;
    modelOrientation = paramOrientation = nullptr;
    return;
  }
  modelCurves = db_array<PzGeEntity3d*>(n);
  paramCurves = db_array<PzGeEntity2d*>(n);
  modelOrientation = db_array<bool>(n);
  paramOrientation = db_array<bool>(n);
  for (int i = 0; i < n; ++i) {
    const Element& e = elements_[static_cast<std::size_t>(i)];
    modelCurves[i] = pzdb_adopt(copy_of(e.model));
    paramCurves[i] = pzdb_adopt(copy_of(e.param));
    modelOrientation[i] = e.modelOrientation;
    paramOrientation[i] = e.paramOrientation;
  }
}
