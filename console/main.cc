/*
 * Prepares the console, then runs kvttool and exits with its status.
 */
#include "kvttool.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  kvt::platform::PrepareConsoleProgram();
  return kvttool::Run(argc, argv);
}
