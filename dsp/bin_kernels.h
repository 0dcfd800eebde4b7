// The per-bin passes of the noise estimate and the gain rules, each one loop over K bins with
// its vector code inside (dsp/bin_kernels_body.h: two doubles a vector with SSE2, four with
// AVX2, as dsp/simd_level.h chooses). Each gives exactly the values of the scalar rule written
// beside it: the same operations in the same order, bin by bin. None allocates.
#pragma once

// The noise estimate's smoothing parameters from the previous smoothed power Pbar and noise
// estimate lambda: alpha = 1 / (1 + (Pbar / lambda - 1)^2), computed as
// lambda^2 / (lambda^2 + (Pbar - lambda)^2). In the same pass the frequency-smoothed power moves
// into P (smoothedP may be P), and sumP and sumPbar add P and Pbar: the bins of each whole four
// in four partial sums (k modulo 4), then the rest from the lowest up.
void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP, int K,
                         double* alpha, double* P, double& sumP, double& sumPbar);

// The noise estimate's recursive smoothing: alpha = max(scale alpha, floor), then
// Pbar = alpha Pbar + (1 - alpha) P.
void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                        double* Pbar);

// The SNRs of one channel from its smoothed power Pbar, noise estimate lambda and enhanced power
// S (null in the first frame after a reset): gamma = Pbar / lambda and
// xi = a S / lambda + (1 - a) max(gamma - 1, 0) (with a in place of the first term without S),
// both quotients as products with 1 / lambda; and the root of the channel's gain,
// gainRoot = sqrt(max(xi / (gamma + floor), 0)) (the floor against a zero noise estimate's
// 0 / 0). Adds xi into sumXi and sqrt(xi gamma) into sumRoot, or where startSums stores them
// there (the first channel of a frame: the same values as adding to sums of 0, since this rule
// never makes a -0); sqrt(xi gamma) is taken as gainRoot gamma wherever gamma + floor is gamma,
// which spares a square root nearly everywhere. The arrays are distinct.
void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, double floor,
                 int K, double* gamma, double* xi, double* gainRoot, bool startSums, double* sumXi,
                 double* sumRoot);

// The Rayleigh amplitude factor of C channels from the sums:
// A = (Sr + sqrt(max(Sr^2 + (2 - C)(1 + Sxi), 0))) / (2 (1 + Sxi)).
void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A);

// The super-Gaussian amplitude factor from the sums, with u = Sr - halfMu:
// A = min(max(0.5 (u + sqrt(max(u^2 + twoNuMinusC Sxi, 0))) / (Sxi + 1e-18), -DBL_MAX), DBL_MAX).
// Returns whether some bin's radicand u^2 + twoNuMinusC Sxi was not finite (its A is then to be
// computed in a scaled form).
bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A);

// The channel gain from ChannelSnrs' gainRoot and the amplitude factor: G = min(gainRoot A, limit).
// Returns whether the limit acted: whether gainRoot A exceeded it in some bin.
bool ChannelGains(const double* gainRoot, const double* A, double limit, int K, double* G);

// Recursive averaging: state = rho state + (1 - rho) h with h = x, or x * window where window is
// not null; then copy = state where copy is not null. Neither x nor copy overlaps state; copy
// may be x.
void RecursiveAverage(const double* x, const double* window, double rho, int count, double* state,
                      double* copy);

// The smoothed power of a Pack spectrum Y of length L: S = rho S + (1 - rho) |Y|^2 for the L/2 + 1
// bins (|Y|^2 as PackPower computes it).
void SmoothPackPower(const double* Y, double rho, int L, double* S);

// y = scale x + offset.
void ScaleAndOffset(const double* x, double scale, double offset, int K, double* y);

// The bin-wise minima of rows folded in list order as std::min: m = first, then
// m = std::min(m, row) for each of the count rows in turn, stored into minima[r] after row r
// where minima[r] is not null. first may be one of the minima; the rows are none of them.
void FoldMinima(const double* first, const double* const* rows, int count, int K,
                double* const* minima);

// A spectrum p into a history row, and into the running minimum of the rows since a block
// opened: row = p and open = std::min(open, p).
void CopyAndMinimum(const double* p, int K, double* row, double* open);
