# The same program built the other way: rfpp only generates the C++ (with
# line directives, so that diagnostics and debuggers name the .rf lines) and
# Make's own rule compiles it like any .cc file.
#
#   make -f generate.mk
#   make -f generate.mk CXX=clang++ RFPP=/path/to/rfpp

RFPP ?= rfpp
RFPP_FLOW = generate
CXX ?= g++
CXXFLAGS ?= -std=c++17 -O2 -Wall
include $(dir $(shell command -v $(RFPP)))../share/rfpp/rfpp.mk

stats: main.o stats.o
	$(CXX) $(LDFLAGS) -o $@ $^

main.o stats.o: stats.h

clean:
	rm -f stats *.o *.cc

.PHONY: clean
