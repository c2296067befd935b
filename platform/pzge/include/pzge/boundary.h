// Host geometry library: curve boundaries.
//
// A boundary is a closed contour of elements; element i has a model-space
// curve (a 3-D entity), a parameter-space curve (a 2-D entity) or both, and
// an orientation flag for each (true: along the contour). The boundary owns
// its curves; copies are deep.
//
// Names the library calls: PzGeCurveBoundary, getContour.
// Names of this layer: num_elements.
#pragma once

#include <vector>

class PzGeEntity3d;
class PzGeEntity2d;

class PzGeCurveBoundary {
 public:
  /// No elements.
  PzGeCurveBoundary() = default;
  /// n elements from the four arrays (a null curve array: no such curves;
  /// a null orientation array: all true). makeCopy 0: the boundary adopts the
  /// curves (the caller keeps its arrays, not the curves; a curve given for
  /// several elements is adopted for the first and copied for the others);
  /// otherwise it copies them.
  PzGeCurveBoundary(int n, PzGeEntity3d* const* modelCurves, PzGeEntity2d* const* paramCurves,
                    const bool* modelOrientation, const bool* paramOrientation, int makeCopy = 1);
  PzGeCurveBoundary(const PzGeCurveBoundary& other);
  PzGeCurveBoundary& operator=(const PzGeCurveBoundary& other);
  ~PzGeCurveBoundary();

  /// Number of elements.
  int num_elements() const { return static_cast<int>(elements_.size()); }
  /// Out: n and four new arrays of n entries from the database heap, the
  /// curves being new copies (null where an element has none); the caller
  /// releases every curve and array with pzdbFree. Without elements the
  /// arrays are null.
  void getContour(int& n, PzGeEntity3d**& modelCurves, PzGeEntity2d**& paramCurves, bool*& modelOrientation,
                  bool*& paramOrientation) const;

 private:
  struct Element {
    PzGeEntity3d* model = nullptr;
    PzGeEntity2d* param = nullptr;
    bool modelOrientation = true, paramOrientation = true;
  };
  void release();
  std::vector<Element> elements_;
};
