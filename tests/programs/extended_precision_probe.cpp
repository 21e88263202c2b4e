// Built by a test with a long double of another width, which must stop the build with the
// arithmetic's own message.

#include "data/numbers.h"

int main() {
    return 0;
}
