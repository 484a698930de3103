// The kvttool program: reads its command line and runs one command.
#ifndef KVT_CONSOLE_KVTTOOL_H_
#define KVT_CONSOLE_KVTTOOL_H_

namespace kvttool {

// Runs the program and returns its exit status.
int Run(int argc, char** argv);

}  // namespace kvttool

#endif  // KVT_CONSOLE_KVTTOOL_H_
