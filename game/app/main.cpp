#include <cstdio>
int main() { std::puts("{\"state\":\"booting\"}"); return 0; }
