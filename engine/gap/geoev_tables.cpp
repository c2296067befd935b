/*
 * Fills the shared tables of binomials and of powers written in Bernstein form; the binomials must
 * be filled first, because the second table divides by them.
 */
#include "gap/geoev.h"

double geoev_binomials[kGeoevMaxDegree + 1][kGeoevMaxDegree + 1];
double geoev_monomial_table[kGeoevMaxDegree + 1][kGeoevMaxDegree + 1][kGeoevMaxDegree + 1];

void geoev_init_binomials() {
  for (int n = 0; n <= kGeoevMaxDegree; ++n) {
    for (int k = 0; k <= kGeoevMaxDegree; ++k) geoev_binomials[n][k] = 0;
    geoev_binomials[n][0] = 1;
    geoev_binomials[n][n] = 1;
    for (int k = 1; k < n; ++k) geoev_binomials[n][k] = geoev_binomials[n - 1][k - 1] + geoev_binomials[n - 1][k];
  }
}

// Entry [n][j][m] is the weight of Bernstein polynomial m of degree n in t^j: t at degree 2 has 0,
// 1/2, 1.
void geoev_init_monomial_table() {
  for (int n = 0; n <= kGeoevMaxDegree; ++n)
    for (int j = 0; j <= kGeoevMaxDegree; ++j)
      for (int m = 0; m <= kGeoevMaxDegree; ++m)
        geoev_monomial_table[n][j][m] =
            j <= m && m <= n ? geoev_binomials[m][j] / geoev_binomials[n][j] : 0.0;
}
