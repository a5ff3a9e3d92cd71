// A small sound library for the wave database's tests, built as
// libwavdbtest.so beside the tests: two good waves, and waves whose symbols
// are missing or whose lengths cannot be trusted.
#define WAVE __attribute__((visibility("default"), used))

extern "C" {

WAVE short good_dat[4] = {1, -2, 3, -4};
WAVE int good_len = 4;

WAVE short other_dat[2] = {7, 8};
WAVE int other_len = 2;

// No length symbol.
WAVE short nolen_dat[2] = {1, 2};

// No data symbol.
WAVE int nodat_len = 2;

// A length of zero.
WAVE short zerolen_dat[2] = {1, 2};
WAVE int zerolen_len = 0;

// A negative length.
WAVE short neglen_dat[2] = {1, 2};
WAVE int neglen_len = -4;

// 100 values claimed, 4 held.
WAVE short shortdat_dat[4] = {1, 2, 3, 4};
WAVE int shortdat_len = 100;

// A length symbol too small to be an int.
WAVE short charlen_dat[4] = {1, 2, 3, 4};
WAVE unsigned char charlen_len = 4;

} // extern "C"
