// In the expected prog.cc, a comment naming set precedes its text.
int main()
{
    int x;
     /* set */ x = 0;
    return x;
}
