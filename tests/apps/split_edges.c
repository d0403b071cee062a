/* Words at the edges of a split image's parts: the compiler walks table through a literal
   holding "table - 4" (below the data part's start), end pointers one past the last element
   of a code-part array and of the data part's last object, and a pointer a little before
   table. Each must reach its own part wherever the loader puts the two. */
#include "sdk/n7q_app.h"

/* The first object of the data part. */
int table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
/* Read-only words, walked up to a pointer one past them: the last of the code part, whose
   end is the data part's start. */
__attribute__((aligned(16))) static const int kWords[4] = {10, 20, 30, 40};
const int* volatile words_end = &kWords[4];
int* volatile before_table = &table[-2];
int tail[2] = {100, 200};
int* volatile tail_end = &tail[2];

/* noinline: the loop stays one, and so does its literal of table - 4. */
__attribute__((noinline)) int Sum(int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += table[i];
  return s;
}

__attribute__((noinline)) void Fill(int n) {
  for (int i = 0; i < n; ++i) table[i] = i * 3;
}

int AppMain(void) {
  n7qDebugOutputString("split_edges: start");
  AppPrintInt("split_edges: sum ", Sum(8));
  Fill(8);
  AppPrintInt("split_edges: sum after fill ", Sum(8));
  int words = 0;
  for (const int* p = kWords; p != words_end; ++p) words += *p;
  AppPrintInt("split_edges: words ", words);
  AppPrintInt("split_edges: before table ", before_table + 2 == table);
  int tails = 0;
  for (int* p = tail; p != tail_end; ++p) tails += *p;
  AppPrintInt("split_edges: tail ", tails);
  n7qDebugOutputString("split_edges: done");
  return 0;
}
