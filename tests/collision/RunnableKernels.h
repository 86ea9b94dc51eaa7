// The pair kernels this processor can run, narrowest first: the kernel tests run each.
#pragma once
#include <vector>

#include "game/collision/PairScan.h"

inline std::vector<EPairKernel> RunnableKernels() {
  std::vector<EPairKernel> kernels{EPairKernel::Sse2};
  if (PairKernels(EPairKernel::Avx2)) kernels.push_back(EPairKernel::Avx2);
  if (PairKernels(EPairKernel::Avx512)) kernels.push_back(EPairKernel::Avx512);
  return kernels;
}
