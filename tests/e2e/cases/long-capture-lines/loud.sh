#!/bin/sh
awk 'BEGIN { printf "prog.cc:1: "; for (i = 0; i < 100000; i++) printf "x"; print ""; printf "prog.cc:"; for (i = 0; i < 200; i++) printf "9"; print ": far" }'
