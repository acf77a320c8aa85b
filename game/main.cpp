#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int, char **) {
    std::printf("Corvexa - %s\n", CORVEXA_VERSION);
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return 0;
}
