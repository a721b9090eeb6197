// A file for the mutation generator's own test (tests/mutate/GeneratorTest.py): each line that
// must offer a fault ends in a tag; lines tagged `arid` must offer none.
#define LIMIT 10  // a macro: left alone

struct Stream {
  Stream& operator<<(const char*) { return *this; }
  Stream& operator<<(int) { return *this; }
};

struct Text {
  Text& operator+=(const char*) { return *this; }
  void reserve(int) {}
};

void touch(int&);

static_assert(sizeof(int) >= 4, "int is 32 bits");  // arid

int count(const int* values, int size, Stream& out, Text& text) {
  int total = 0;
  int unused;                               // arid
  text.reserve(size + 8);                   // arid
  text += "counting";                       // arid
  out << "values: " << '\n';                // arid
  for (int i = 0; i < size; ++i) {          // tag:loop
    if (values[i] == 3 && i > 1) continue;  // tag:skip
    total += values[i] * 2;                 // tag:add
    touch(total);                           // tag:call
    ++unused;                               // tag:increment
  }
  out << total;  // tag:output
  // clang-format off
  if (total > 100 &&
      total < 200) {  // tag:split
    total = 0;
  }
  // clang-format on
  while (total > LIMIT) break;  // tag:while
  return total;                 // tag:return
}

bool positive(int value) {
  return value > 0 ? true : false;  // tag:ternary
}

bool never() { return false; }  // tag:constant

#ifdef _WIN32
int onlyOnWindows(int value) { return value + 1; }  // tag:windows
#endif
