// nas-sim: a fleet of virtual NAS servers; everything it does is in RunNasSim.
#include <string>
#include <vector>

#include "tools/nas-sim/nassimcli.h"

int main(int argc, char** argv) {
  return quorvix::nassim::RunNasSim(std::vector<std::string>(argv + 1, argv + argc));
}
