// The shader calls' module (PHEN): its start and stop steps, which make and
// free the code-entry table and the table of declared functions.
#include "scene/zt_phen.h"

void phen_init() {
  link_entries_init();
  phen_requirements_init();
}

void phen_exit() {
  phen_requirements_exit();
  link_entries_exit();
}
