#include "kvttool.h"

int main(int argc, char** argv) { return kvttool::Run(argc, argv); }
