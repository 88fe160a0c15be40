int total;
void reset(int n)
{
     /* clear_all */     total = 0;
     /* bump */ total++;;;
    n++; // clear_all
}
