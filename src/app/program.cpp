#include <cstdio>

int main()
{
    std::puts("Phrasello: there is no program yet, only its note and scale model.");
    return 0;
}
