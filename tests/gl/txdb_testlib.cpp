// A small texture library for the texture database's tests, built as
// libtxdbtest.so beside the tests: two good textures, and textures whose
// symbols are missing or whose sizes cannot be trusted.
#define ASSET __attribute__((visibility("default"), used))

extern "C" {

// 2 x 2 opaque red.
ASSET unsigned char red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
ASSET int red_w = 2;
ASSET int red_h = 2;

// 1 x 1 opaque green.
ASSET unsigned char green[4] = {0, 255, 0, 255};
ASSET int green_w = 1;
ASSET int green_h = 1;

// No width symbol.
ASSET unsigned char nowidth[4] = {1, 2, 3, 4};
ASSET int nowidth_h = 1;

// No height symbol.
ASSET unsigned char noheight[4] = {1, 2, 3, 4};
ASSET int noheight_w = 1;

// A width of zero.
ASSET unsigned char zerowidth[4] = {1, 2, 3, 4};
ASSET int zerowidth_w = 0;
ASSET int zerowidth_h = 1;

// A negative height.
ASSET unsigned char negheight[4] = {1, 2, 3, 4};
ASSET int negheight_w = 1;
ASSET int negheight_h = -3;

// 4 x 4 claimed, 8 bytes held.
ASSET unsigned char shortpix[8] = {};
ASSET int shortpix_w = 4;
ASSET int shortpix_h = 4;

// A width symbol too small to be an int.
ASSET unsigned char charwidth[4] = {1, 2, 3, 4};
ASSET unsigned char charwidth_w = 1;
ASSET int charwidth_h = 1;

// Sizes so large that width x height x 4 overflows 32 bits.
ASSET unsigned char huge[4] = {1, 2, 3, 4};
ASSET int huge_w = 65536;
ASSET int huge_h = 65536;

} // extern "C"
