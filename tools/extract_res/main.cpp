// Builds the resource tree from the art and sound sources.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: extract_res ART_DIR RES_DIR\n");
        return 2;
    }
    return 0;
}
