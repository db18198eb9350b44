// SPDX-License-Identifier: GPL-3.0-or-later
// beaconry: the discovery service. Started by a console; ends when no console is left.
#include "service/servicemain.h"

int main() {
  return quorvix::service::BeaconryMain();
}
