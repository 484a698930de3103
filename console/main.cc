#include <csignal>

#include "kvttool.h"

int main(int argc, char** argv) {
  // Under a file-size limit (ulimit -f) a write beyond it would end the tool
  // with SIGXFSZ before it could say a word. Ignored, the write fails with
  // EFBIG and is reported as any other write error.
  std::signal(SIGXFSZ, SIG_IGN);
  return kvttool::Run(argc, argv);
}
