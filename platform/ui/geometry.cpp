/*
 * Scales an integer by a ratio in 64 bits, rounding the magnitude before the sign returns.
 */
#include "platform/ui/geometry.h"

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    long long llProduct = static_cast<long long>(nNumber) * nNumerator;
    long long llHalf = (nDenominator < 0 ? -nDenominator : nDenominator) / 2;
    bool bNegative = (llProduct < 0) != (nDenominator < 0);
    // MulDiv(-5, 1, 2): 5 + 1 = 6, 6 / 2 = 3, result -3.
    long long llAbs = (llProduct < 0 ? -llProduct : llProduct) + llHalf;
    long long llResult = llAbs / (nDenominator < 0 ? -nDenominator : nDenominator);
    return static_cast<int>(bNegative ? -llResult : llResult);
}
