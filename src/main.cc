// Glimmet's entry point.
#include "lib/page_files.h"
#include "lib/startup.h"

int main(int argc, char** argv) { return glimmet::run(argc, argv, glimmet::embedded_page()); }
