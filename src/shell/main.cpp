#include "shell/run.h"

int main(int argc, char** argv) { return wendle::run(argc, argv); }
