#include "src/lib.h"

int main() { quintara::run(); }
