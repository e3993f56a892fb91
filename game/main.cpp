#include <cstdio>

int main() {
    std::puts("hogame: engine start-up is not built yet");
    return 0;
}
