// The executable's entry: start_launcher and nothing else.
#include <cstdio>

int main() {
    std::fputs("tovrel: the window is not built yet\n", stderr);
    return 1;
}
