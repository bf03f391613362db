#include "round.h"

#include "round1.h"

void round_clock_text(int seconds, char out[6])
{
    const int c = seconds > 0 ? seconds : 0;
    out[0] = seconds >= 6000 ? '9' : static_cast<char>('0' + c / 600);
    out[1] = static_cast<char>('0' + (c % 600) / 60);
    out[2] = ':';
    out[3] = static_cast<char>('0' + (c % 600) % 60 / 10);
    out[4] = static_cast<char>('0' + (c % 600) % 60 % 10);
    out[5] = 0;
}

// Each game adds its table here as it is built.
const RoundOps* round_ops(int game)
{
    switch (game) {
    case 1:
        return &k_round1_ops;
    default:
        return nullptr;
    }
}
