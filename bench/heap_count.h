#pragma once
// Heap allocations of a measured stretch, in the benchmark program itself: the program replaces
// malloc, calloc and realloc (operator new ends in malloc) and counts on the thread that asks.
//
//   bench::HeapCount count;          // starts counting on this thread
//   ...work...
//   const long n = count.Stop();     // allocations since the start
namespace bench {

class HeapCount {
  public:
    HeapCount();
    ~HeapCount() { Stop(); }
    long Stop();  // the count so far; counting stops

  private:
    long start_;
    bool running_ = true;
};

}  // namespace bench
