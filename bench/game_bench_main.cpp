// Entry point comes from benchmark_main; benchmarks of the ks1 component live beside this file.
