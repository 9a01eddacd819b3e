// Lets an exception escape main through the installers' terminate handler.
#include <stdexcept>

int main() { throw std::runtime_error("the probe's exception"); }
