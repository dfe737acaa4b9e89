/* SPDX-License-Identifier: MIT */
/* The firmware the updater's second case carries: a real program in C for
 * a Cortex-M0, linked with newlib-nano and libm, so that its image holds
 * what a product's does (Thumb-1 code, the C library, soft-float double and
 * float arithmetic, constant tables) rather than bytes of the tests' own.
 * It is packed, never run: a small data logger that filters samples,
 * describes them with libm and prints reports with printf. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The samples, as an ADC driver would leave them. */
volatile int16_t adc[64];
volatile uint32_t ticks;
static char line[160];

typedef double (*unary)(double);
typedef float (*unaryf)(float);
typedef double (*binary)(double, double);

/* The transforms a user picks for a channel, by index. */
static const unary kTransforms[] = {sin,   cos,   tan,   asin,  acos, atan, sinh,  cosh,
                                    tanh,  asinh, acosh, atanh, exp,  exp2, expm1, log,
                                    log2,  log10, log1p, sqrt,  cbrt, erf,  erfc,  lgamma,
                                    floor, ceil,  round, trunc, rint, logb};
static const unaryf kTransformsF[] = {sinf, cosf, tanf, atanf, expf, logf, sqrtf, floorf};
static const binary kCombine[] = {pow, atan2, fmod, hypot, remainder, fdim, fmax, fmin};

struct stats {
  double mean, deviation, least, most;
};

static struct stats Describe(const double* v, size_t n) {
  struct stats s = {0.0, 0.0, HUGE_VAL, -HUGE_VAL};
  size_t k;
  for (k = 0; k < n; ++k) {
    s.mean += v[k];
    s.least = fmin(s.least, v[k]);
    s.most = fmax(s.most, v[k]);
  }
  s.mean /= (double)n;
  for (k = 0; k < n; ++k) s.deviation += (v[k] - s.mean) * (v[k] - s.mean);
  s.deviation = sqrt(s.deviation / (double)n);
  return s;
}

static int ByValue(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* A command line from the host: "gain 1.5", "pick 3 7", "rate 100". */
static void Command(const char* text, double* gain, int* pick, int* rate) {
  char word[16];
  double value = 0.0;
  int a = 0, b = 0;
  if (sscanf(text, "%15s %lf", word, &value) < 1) return;
  if (strcmp(word, "gain") == 0) *gain = strtod(text + 5, NULL);
  if (strcmp(word, "pick") == 0 && sscanf(text + 5, "%d %d", &a, &b) == 2) *pick = a * 8 + b;
  if (strcmp(word, "rate") == 0) *rate = (int)strtol(text + 5, NULL, 10);
}

int main(void) {
  double v[64], gain = 1.0;
  float f = 0.0f;
  int pick = 0, rate = 10;
  size_t k;
  struct stats s;
  for (;;) {
    for (k = 0; k < 64; ++k) v[k] = kTransforms[(size_t)pick % 30u](gain * adc[k] / 32768.0);
    for (k = 0; k < 8; ++k) f += kTransformsF[k]((float)v[k]);
    for (k = 0; k < 8; ++k) v[k] = kCombine[k](v[k], v[k + 8]);
    v[9] = ldexp(v[9], rate) + scalbn(v[10], 2);
    s = Describe(v, 64);
    qsort(v, 64, sizeof v[0], ByValue);
    snprintf(line, sizeof line, "t %lu mean %f sd %e min %g max %g median %.4f f %f\n",
             (unsigned long)ticks, s.mean, s.deviation, s.least, s.most, v[32], (double)f);
    fputs(line, stdout);
    Command(line, &gain, &pick, &rate);
  }
}

/* Start-up: the variables set up, then main. */
extern uint32_t data_load[], data_start[], data_end[], bss_start[], bss_end[];
extern void stack_top(void);
void Reset_Handler(void);
void Reset_Handler(void) {
  const uint32_t* from = data_load;
  uint32_t* to;
  for (to = data_start; to < data_end;) *to++ = *from++;
  for (to = bss_start; to < bss_end;) *to++ = 0u;
  exit(main());
}
__attribute__((section(".vectors"), used)) static void (*const vectors[16])(void) = {stack_top,
                                                                                     Reset_Handler};
