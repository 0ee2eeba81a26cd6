#include "extract/extract.h"

int main(int argc, char** argv) { return run_extraction(argc, argv); }
