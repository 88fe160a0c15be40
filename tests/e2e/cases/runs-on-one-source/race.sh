#!/bin/sh
# Runs two rfpp runs with different options on one source, alone and then
# side by side twenty times, and prints each side-by-side run whose status,
# printed diagnostics or outputs differ from its run alone. The second pair
# is built with -g: the binary built with line directives must name race.rf.
# The compiler's quotes as in any locale.
export LC_ALL=C
a() { "$RFPP" -compiler g++ -o ra race > a.out 2>&1; echo "status $?" >> a.out; ./ra >> a.out 2>&1; }
b() { "$RFPP" -compiler g++ -Wall -o rb race > b.out 2>&1; echo "status $?" >> b.out; [ -e rb ] && echo "rb made" >> b.out; }
c() { "$RFPP" --line-directives -compiler g++ -g -o rc race > c.out 2>&1; echo "status $?" >> c.out
      readelf --debug-dump=decodedline rc | grep -q 'race\.rf' && echo "rc names race.rf" >> c.out; }
d() { "$RFPP" -compiler g++ -g -o rd race > d.out 2>&1; echo "status $?" >> d.out; }
for run in a b c d; do $run; cp $run.out $run.alone; done
cat a.alone b.alone c.alone d.alone
for i in $(seq 20); do
  rm -f ra rb rc rd
  a & b & wait
  c & d & wait
  for run in a b c d; do
    cmp -s $run.out $run.alone || { echo "run $i: $run differs:"; cat $run.out; }
  done
done
