}
int f() {
  a;
.a x;.
}
